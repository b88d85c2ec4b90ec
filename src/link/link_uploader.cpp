/*
 * Hands the parent to LinkState; the push methods stay abstract.
 */
#include "link/link_uploader.h"

namespace kelvora {

LinkUploader::LinkUploader(QObject* parent) : LinkState(parent) {}

}  // namespace kelvora
