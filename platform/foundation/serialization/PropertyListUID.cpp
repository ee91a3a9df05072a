/*
 * Registers PropertyListUID with the runtime's class machinery.
 */
#include "platform/foundation/serialization/PropertyListUID.h"

namespace fd {

RT_IMPLEMENT(PropertyListUID) {}

}  // namespace fd
