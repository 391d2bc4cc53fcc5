// The framework's view classes under their description keywords.
#pragma once

namespace views {

// Registers every view class of the framework with its factory; the keyword registry calls it
// when it fills itself at module load, before the enumeration and function keywords.
void RegisterFrameworkViewClasses();

}  // namespace views
