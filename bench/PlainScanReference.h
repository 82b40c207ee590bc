// The price-list window's statement from before the word index: every search a plain scan of the search
// table's rows (walks of a sort's index, else a sort of the rows that pass). Kept as it was, as the
// reference the price-list benchmark compares every search with; its text is not to be improved.
#pragma once

#include "orders/PriceListQueryUnit.h"

namespace PlainScanReference {

// The statement for Options (the word index's fields unused): the first MaxRecordCount rows (0: all).
TSqlCondition BuildSelect(const TPriceQueryOptions &Options);

// The walk the statement's merged sorts call, PRICELIST_SEARCH_WALK as it was then (the database's own has
// changed since): made in a database before the statement runs there.
QString WalkProcedure();

// Whether the statement sorts the search table's rows (ties by ID), not the price list's.
bool SortedInSearchTable(const QList<TPriceQueryOptions::TSort> &Sort);

} // namespace PlainScanReference
