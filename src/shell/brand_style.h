#pragma once

// The application's widget style: Fusion, with check boxes, radio buttons and combo
// boxes drawn in the brand's accent colours. A style sheet can colour those but
// loses their check marks and arrows, so they are painted here instead.

class QStyle;

namespace quarvel::shell {

// A new style; the caller (or the QApplication it is given to) owns it.
QStyle* make_brand_style();

}  // namespace quarvel::shell
