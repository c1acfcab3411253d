#pragma once
// Modal search over a dataset by a field the user chooses; leaves the dataset on the row found.

namespace zul {
class DataSet;
}

namespace zul::ui {

// How long typing must pause before the search moves the dataset (OK searches at once).
inline constexpr int TypingPauseMs = 400;

// The dataset moves only when the user confirms a search or pauses typing; giving up puts it back
// on its row only when a search moved it.
void Procura(zul::DataSet& dataSet);

} // namespace zul::ui
