// The end-to-end tests' hold on the checked write: in the test build, "--write-check-gate=FILE" makes
// every checked write wait after flushing its temporary file and before comparing the target, for as
// long as FILE exists. A test closes the gate (creates FILE), changes the document as another program
// would while the temporary file is there, and opens it again; the normal build contains none of it.
#pragma once

namespace fw::gtk {

// Installs the hold when the test build was started with the flag; does nothing otherwise.
void install_write_check_gate();

}  // namespace fw::gtk
