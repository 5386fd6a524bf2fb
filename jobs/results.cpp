/*
 * Registers the three types that the workers' signals carry across threads.
 */
#include "jobs/results.h"

namespace jobs {

void register_types() {
    qRegisterMetaType<app::Journal>();
    qRegisterMetaType<ConnectionCheckResult>();
    qRegisterMetaType<ReportResult>();
}

} // namespace jobs
