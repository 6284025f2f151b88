/*
 * Drives the steps in a loop. The mode and drive steps repeat while the drive step goes back, and
 * an opened saved scan skips straight to its results. A results window that asks again clears the
 * session and starts over.
 */
#include "app/Wizard.h"

WizardOutcome RunWizardSequence(IWizardSteps& steps) {
  WizardOutcome outcome;
  for (;;) {
    int drive = kIdBack;
    while (drive == kIdBack) {
      const int mode = steps.RunModeDialog();
      if (mode == kIdCancel) return outcome;
      // A saved scan opened: its results, with no drive to choose and no scan.
      if (mode == kIdOpenSaved) {
        drive = kIdOpenSaved;
        break;
      }
      outcome.driveDialogRan = true;
      drive = steps.RunDriveDialog();
    }
    if (drive == kIdCancel) return outcome;
    if (drive == kIdOk) {
      outcome.progressDialogRan = true;
      if (steps.RunProgressDialog() == kIdCancel && !steps.OfferPartialResults()) return outcome;
    }
    outcome.resultsWindowRan = true;
    if (!steps.RunResultsWindow()) return outcome;
    steps.StartOver();
  }
}
