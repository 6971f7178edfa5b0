/*
 * Both checks throw Failure on false, whether or not NDEBUG is set.
 */
#include "tp2/glr/smutil.h"

namespace Smutil {

void xassert(bool b) {
  if (!b) throw Failure("assertion failure");
}

void xassertdb(bool b) {
  if (!b) throw Failure("(db) assertion failure");
}

}  // namespace Smutil
