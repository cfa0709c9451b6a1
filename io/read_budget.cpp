#include "io/read_budget.h"

namespace {
ReadBudget budget;  // set before any read starts
}  // namespace

const ReadBudget& readBudget() { return budget; }
void setReadBudget(const ReadBudget& value) { budget = value; }
