// Test builds only: a test that starts the client as a program drives it through the steps named in
// QUORVANE_TEST_STEPS, separated by ';' and run in order once the start-up has finished:
//   signin LOGIN PASSWORD   sign in as the login screen does and wait for the realtime channel
//   call CHAT PEER          place a voice call
//   signout                 sign out as the account screen does
//   close                   close the window
// Each finished step prints "step NAME ok" (or "step NAME failed: why") on standard output; "step ready"
// comes first.
#pragma once

class QWidget;

void runTestSteps(QWidget* window);
