#pragma once

#include <QImage>

namespace kelvora {

// The item's icon: a small gauge ring, drawn so that it reads on light and
// dark panels alike.
QImage statusIcon(int size = 22);

}  // namespace kelvora
