// What the price-list window opens from the folders above it: the picture window, the markup-scale
// editor and the main window's reports.
#pragma once

class QMenu;

// Sets TPriceListForOrderForm::HandOvers; Reports is the main window's reports menu.
void InstallPriceListHandOvers(QMenu *Reports);
