// The icons of the chat list (code points of the icon font).
#pragma once

#include "ui/glyph.h"

namespace chaticon {
// These are constexpr values in a header, so several sources can include it without clashing
// definitions. It also means bold and fill must stay usable in constant expressions.
constexpr Glyph archive = bold(0xE00C);
constexpr Glyph unarchive = bold(0xEE54);
constexpr Glyph mute = bold(0xE0D4);
constexpr Glyph sound = bold(0xE0CE);
constexpr Glyph pin = bold(0xE3E2);
// Same code point as pin, and only the helper differs. If the symbol changes, change both
// constants together, or the two states will show different pictures.
constexpr Glyph pinFill = fill(0xE3E2);
constexpr Glyph trash = bold(0xE4A6);
constexpr Glyph search = bold(0xE30C);
constexpr Glyph close = bold(0xE4F6);
constexpr Glyph check = bold(0xE182);
constexpr Glyph checks = bold(0xE53A);
constexpr Glyph group = bold(0xE68E);
constexpr Glyph channel = bold(0xE324);
constexpr Glyph bot = bold(0xE762);
constexpr Glyph system = bold(0xE16C);
constexpr Glyph link = bold(0xE2E2);
constexpr Glyph show = bold(0xE220);
constexpr Glyph hide = bold(0xE224);
constexpr Glyph leave = bold(0xE42A);
constexpr Glyph block = bold(0xE3DE);
constexpr Glyph noConnection = bold(0xE4F2);
constexpr Glyph support = bold(0xE63A);
constexpr Glyph compose = bold(0xE34C);
constexpr Glyph story = bold(0xE00A);
constexpr Glyph read = bold(0xE21A);
constexpr Glyph more = bold(0xE1FE);
constexpr Glyph newChat = bold(0xE4D0);
constexpr Glyph refresh = bold(0xE094);
} // namespace chaticon
