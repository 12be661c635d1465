// Placeholder bodies of the rule routines until the rules are written.
#include "rules/internal.h"

namespace rules {

}  // namespace rules
