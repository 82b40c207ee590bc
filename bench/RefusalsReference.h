// The discrepancy report's statement as it was before its sides were summed exactly once: kept as it was, as
// the reference the tests and the documents benchmark compare the window's statement with; its text is not
// to be improved.
#pragma once

#include "receiving/RefusalsFormUnit.h"

namespace RefusalsReference {

// The report over Filter; its ticked documents are written by WriteTickedDocuments as the window's are.
TRefusalsStatement ReportStatement(const TRefusalsFilter &Filter);

} // namespace RefusalsReference
