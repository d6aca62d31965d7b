// Rewrites of the compiled form that give the same nodes in less time.
#pragma once

#include "libtarvex/engine/native/xpath_ast.h"

namespace tvx::engine::native::xpath {

// `//x` (descendant-or-self::node()/child::x) becomes descendant::x when
// the predicates of x do not depend on positions among each parent's
// children.
void Optimize(Compiled& compiled);

}  // namespace tvx::engine::native::xpath
