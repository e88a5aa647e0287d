#pragma once
// What assistive technology is told about the window's controls beyond what
// the widgets say by themselves.

namespace kv::ui {

// Combo boxes keep the name they were given: the toolkit otherwise reads an
// editable combo box by its current text, so "№ в клас" would turn into " 7"
// once the student has chosen. Installed once for all combo boxes of the
// program; further calls do nothing.
void InstallNamedComboBoxes();

}  // namespace kv::ui
