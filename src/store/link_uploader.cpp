/*
 * Defines the uploader's constructor, which passes the parent to QObject.
 */
#include "store/link_uploader.h"

namespace kelvora {

LinkUploader::LinkUploader(QObject* parent) : QObject(parent) {}

}  // namespace kelvora
