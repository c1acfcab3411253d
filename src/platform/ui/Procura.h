#pragma once
// Modal search over a dataset by a field the user chooses; leaves the dataset on the row found.

namespace zul {
class DataSet;
}

namespace zul::ui {

void Procura(zul::DataSet& dataSet);

} // namespace zul::ui
