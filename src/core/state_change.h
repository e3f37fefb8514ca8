// What a change of the application state concerned; AppState has a signal for each kind.
#pragma once

enum StateChange : unsigned { LookChange = 1, SessionChange = 2, ListsChange = 4, LockChange = 8 };
