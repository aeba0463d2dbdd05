#pragma once
namespace ostrel {
// Connects the shell to the layers below it (HIS login, organisation code, environment check,
// visual styles) and registers the business windows.
void wireModules();
} // namespace ostrel
