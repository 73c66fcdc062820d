#pragma once

// "What changes" on a tweak's card or row: a small link beside the card's texts
// that opens a panel listing the registry values, services and commands the change
// applies and reverts, read from the change's own engine through the catalogue of
// recorded changes; once applied, the revert side lists what the change journal
// kept of the user's own. Every page with recorded changes adds it the same way.
// UI thread only.

#include <string>

#include <QBoxLayout>
#include <QPushButton>

namespace quarvel::pages {

// The link for the change recorded under `record_key`, or nullptr when the
// catalogue lists nothing it touches (then there is nothing to show).
QPushButton* what_changes_link(const std::string& record_key, QWidget* parent);

// The link added at the end of `line` (nothing when there is no link), centred
// across the line's height.
void add_what_changes(QBoxLayout* line, const std::string& record_key, QWidget* parent);

}  // namespace quarvel::pages
