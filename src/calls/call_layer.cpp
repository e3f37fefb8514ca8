#include "calls/call_layer.h"

CallLayer::CallLayer(QWidget* parent)
    : QWidget(parent) {
    // Without a call it lets every click through to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("callLayer"));
}
