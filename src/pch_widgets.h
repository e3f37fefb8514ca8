// Precompiled with src/pch.h for the layers that draw: the UI kit and everything above it.
#pragma once

#include <QtWidgets/QWidget>
