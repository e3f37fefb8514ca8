// The shared controls and overlay helpers of the application in one include, for screens that use many
// of them.
#pragma once

#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icon_tile.h"
#include "ui/mascot.h"
#include "ui/media_url.h"
#include "ui/motion.h"
#include "ui/spinner.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"
