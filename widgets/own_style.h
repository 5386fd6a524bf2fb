#pragma once

class QFont;
class QWidget;

namespace widgets {

// The application style sheet gives every widget a font size and the page background, and a
// style sheet outranks both setFont and the parent's colour; a widget's own style sheet outranks
// the inherited one. These helpers therefore add what they set to the widget's own sheet: call
// them after that sheet is set, since a later setStyleSheet replaces it.

// The widget shows `font`'s point size and weight, whatever the inherited sheet says.
void set_shown_font(QWidget* widget, const QFont& font);

// The widget paints no background of its own, so the card or dialog behind it shows through.
void show_parent_background(QWidget* widget);

} // namespace widgets
