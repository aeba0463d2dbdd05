#pragma once
// The invoice reports' chart after a compensation import: the month's amounts compensated,
// suggested for a look and left uncompensated, from the month-end check of the rows as they are.
#include "core/CompensationCheck.h"
#include "ui/charts/ChartData.h"

namespace ostrel {

// "补偿情况": "已补偿" (the amounts of the matched rows, accepted suggestions included), "建议核对"
// (the amounts the suggestions would write), "未补偿" (the total cost of the report rows the
// sheet did not compensate, and of those whose suggestion was withdrawn).  Empty when the check holds none of them.
ChartData compensationChart(const CheckResult& check);

} // namespace ostrel
