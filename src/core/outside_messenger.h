// The outside messenger: a second messaging service, outside ours, where the seller can be written to and
// releases are announced. Its name, address and keys are settings of the build.
#pragma once

#include <QString>

struct OutsideMessenger {
    QString name;          // in the texts: "Написать в <name>"
    QString linkPrefix;    // + user name + "?text=" + the encoded text opens a conversation there
    QString sellerKey;     // the seller record's key for the seller's user name there
    QString defaultSeller; // the user name when no record gives a usable one
};
const OutsideMessenger& outsideMessenger();
