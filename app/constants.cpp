/*
 * Defines the fixed texts and tables declared in app/constants.h: the window title built from the
 * name and subtitle, the maker's link, host and contact address taken from macros set at build
 * time, the terms of use shown to the user, and the fields a duplicate search can compare. The
 * code-to-label map is built from that field list while the program starts. Within one file, C++
 * constructs these objects in the order they are written, so each one that reads another is
 * defined after it.
 */
#include "app/constants.h"

#include <QUrl>

namespace app {

// Built anew on each call from the two inline constants, joined by a spaced em dash.
QString application_title() { return APP_NAME + QStringLiteral(" — ") + APP_SUBTITLE; }

// The macro must expand to a string literal, or QStringLiteral does not compile; the same holds
// for the contact address.
const QString WEBSITE_URL = QStringLiteral(QUELM_WEBSITE_URL);
// The host shown as text is always the one the link opens.
const QString WEBSITE_HOST = QUrl(WEBSITE_URL).host();
const QString CONTACT_EMAIL = QStringLiteral(QUELM_CONTACT_EMAIL);

// The header lines and headings are fixed; the fourth header line repeats the version and
// date on purpose as plain text.
const QString TERMS_TEXT = QStringLiteral(
    "CONDITIONS D’UTILISATION\n"
    "Quelm Connect — Contrôle des doublons des factures fournisseurs\n"
    "(Comptabilité Sage 100)\n"
    "Version 1.0 — 03.07.2026\n"
    "\n"
    "1. OBJET\n"
    "Quelm Connect — Contrôle des doublons des factures fournisseurs est un outil d’assistance pour "
    "Sage 100 Comptabilité. Il analyse les écritures comptables selon les critères sélectionnés afin de "
    "signaler les groupes d’écritures susceptibles de constituer des doublons.\n"
    "\n"
    "2. PÉRIMÈTRE\n"
    "Le logiciel a un rôle uniquement consultatif : il lit les données de Sage 100 et produit un rapport "
    "PDF. Il ne modifie, ne supprime, ne valide, ne dévalide, ne comptabilise et ne rouvre jamais aucune "
    "donnée de Sage.\n"
    "\n"
    "Les résultats dépendent des critères choisis par l’utilisateur. Un groupe signalé ne constitue pas en "
    "soi une erreur, un doublon certain, une fraude ou une anomalie comptable.\n"
    "\n"
    "3. OBLIGATIONS DE L’UTILISATEUR\n"
    "Avant d’utiliser le rapport pour prendre une décision, l’utilisateur doit :\n"
    "• vérifier la base de données, les dates, les journaux et les critères sélectionnés ;\n"
    "• contrôler chaque résultat directement dans Sage 100 et au regard des pièces justificatives ;\n"
    "• s’assurer qu’il dispose des droits nécessaires sur SQL Server et sur Sage 100 ;\n"
    "• ne jamais supprimer, modifier ou lettrer une écriture sur la seule base du rapport.\n"
    "\n"
    "4. RESPONSABILITÉ DE L’UTILISATEUR\n"
    "L’utilisateur reste responsable du choix des critères, de l’interprétation du rapport, des contrôles "
    "comptables, fiscaux, juridiques et organisationnels, ainsi que de toute décision prise à la suite de "
    "l’analyse.\n"
    "\n"
    "5. COMPATIBILITÉ ET SUPPORT\n"
    "Le logiciel est conçu pour les environnements Sage 100 annoncés comme compatibles par Quelm Vadozad "
    "Sàrl. Avant toute utilisation en production, l’utilisateur doit vérifier la compatibilité avec son "
    "propre environnement, ses paramétrages, ses personnalisations et ses développements spécifiques.\n"
    "\n"
    "6. LIMITATION DE RESPONSABILITÉ\n"
    "Dans les limites du droit applicable, Quelm Vadozad Sàrl n’est pas responsable des dommages "
    "indirects, des pertes de données ou d’exploitation, des erreurs de paramétrage, ni des conséquences "
    "comptables, fiscales, juridiques ou organisationnelles résultant d’une utilisation non conforme, d’un "
    "environnement incompatible, de paramétrages particuliers ou d’une mauvaise interprétation du "
    "rapport.\n"
    "\n"
    "Aucune disposition ne limite une responsabilité lorsque le droit impératif interdit une telle "
    "limitation.\n"
    "\n"
    "7. ÉVOLUTION DES CONDITIONS\n"
    "Quelm Vadozad Sàrl peut mettre à jour les présentes conditions, notamment lorsque le logiciel ou son "
    "périmètre évolue. Toute nouvelle version significative doit être lue et acceptée avant toute "
    "nouvelle utilisation.\n"
    "\n"
    "8. DROIT APPLICABLE ET FOR\n"
    "Les présentes conditions sont régies par le droit suisse. Le for est au siège de Quelm Vadozad Sàrl, "
    "sous réserve des dispositions impératives.\n");

// Each pair is (code, label), in the order the fields are listed. The first three codes are the
// ones ConfigStore::defaults selects for a new document.
const QList<DuplicateField> DUPLICATE_FIELDS = {
    {QStringLiteral("date"), QStringLiteral("Date comptable")},
    {QStringLiteral("ct_num"), QStringLiteral("Code tiers")},
    {QStringLiteral("ec_montant"), QStringLiteral("Montant")},
    {QStringLiteral("ec_refpiece"), QStringLiteral("N° facture")},
    {QStringLiteral("ec_devise"), QStringLiteral("Devise")},
    {QStringLiteral("ec_reference"), QStringLiteral("Référence")},
    {QStringLiteral("ec_echeance"), QStringLiteral("Échéance")},
};

// If two entries shared a code, QHash::insert would keep the later label, so the map could hold
// fewer entries than the list.
static QHash<QString, QString> make_labels() {
    QHash<QString, QString> labels;
    // Iterates DUPLICATE_FIELDS, which is already built at this point because it is defined
    // earlier in this file.
    for (const auto& field : DUPLICATE_FIELDS)
        labels.insert(field.first, field.second);
    return labels;
}

// Filled once while the program starts. Code in another file that reads it during its own start-up
// initialisation may find it still empty, because C++ does not order initialisation across files.
const QHash<QString, QString> DUPLICATE_FIELD_LABELS = make_labels();

} // namespace app
