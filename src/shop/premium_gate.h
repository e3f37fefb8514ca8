// The sheet a premium-only feature opens for an account without premium: what the feature is, what
// premium gives, and the way to the premium page.
#pragma once

#include <QString>

class QWidget;

// What premium gives, the same line under every feature.
const QString& premiumGatePerks();

// Opens the sheet headed "<feature> — в Premium" without waiting for it.
void premiumGate(QWidget* context, const QString& feature);
