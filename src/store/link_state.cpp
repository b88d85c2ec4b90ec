/*
 * Defines the link state's constructor, which passes the parent to QObject.
 */
#include "store/link_state.h"

namespace kelvora {

LinkState::LinkState(QObject* parent) : QObject(parent) {}

}  // namespace kelvora
