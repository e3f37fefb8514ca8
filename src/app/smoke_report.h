// The run script's smoke check (`./scripts/run --smoke`) learns from the client itself that it came up:
// once the window has painted the first page after the splash, the client asks the server once and writes
// what it found to the file QUORVANE_SMOKE_FILE names. Nothing happens when the variable is not set.
#pragma once

class QWidget;

void reportFirstPageForSmoke(QWidget* window);
