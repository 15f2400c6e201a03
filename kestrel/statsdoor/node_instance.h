// Multi-node boards: the node's numbered drop file becomes CHAIN.TXT, and the
// door's title names the node. Both files are in the drop-file directory; a
// drop file named by path with no numbered file beside it is used as it is.
// With a numbered file, the rest of the run reads CHAIN.TXT from the bytes
// copied, since nodes started together replace CHAIN.TXT with their own.
#pragma once

#include <string>

// "2" and "2 " give "002" ... "10" gives "010"; other values unchanged.
std::string normalise_instance(const std::string& instance);

// True when the node's numbered file was copied: the page's CHAIN.TXT is
// then this node's, whatever drop file the command line names.
bool select_node_instance();
