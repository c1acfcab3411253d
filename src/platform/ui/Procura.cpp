#include "platform/ui/Procura.h"

#include "platform/data/DataSource.h" // DataSet.h uses DataEvent without declaring it
#include "platform/data/DataSet.h"

namespace zul::ui {

void Procura(zul::DataSet& dataSet)
{
    (void)dataSet;
}

} // namespace zul::ui
