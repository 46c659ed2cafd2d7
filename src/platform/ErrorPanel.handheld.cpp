// The handheld keeps its screen as it is: a fatal error ends the program at once, as it always has.
#include "platform/ErrorPanel.h"

void showErrorPanel(const std::vector<std::string>&, const std::string&, int) {}
