// The page-table document: the XML text that tells the host where the plug-in's controls go on
// control surfaces and what they are called on small displays, written from the compact page
// layout of the resource source and the module's identity.
#pragma once

#include <string>
#include <vector>

#include "ResourceSource.h"

namespace pagexml {

struct Identity {
    std::string manufacturerName;  // long form
    std::string productName;
    std::string manufacturerID, productID;  // four-character codes
    std::string monoType, stereoType;       // the real-time types: 1 and 2 channels
    std::vector<std::string> parameterNames;  // by parameter index; a blank name is " "
    std::string bypassName;                   // the master bypass's name lines, long to short
};

// The document for the one "pagetables" statement of `layouts`. Controls are named as the module
// publishes them ("N: name", the bypass by the first line of its name). Answers false with `error`
// set when the layout names a type that is neither real-time type, a slot beyond the parameters,
// or when there is not exactly one layout.
bool WritePageTableXml(const std::vector<mkrsr::PageTableLayout>& layouts, const Identity& identity, std::string& xml,
                       std::string& error);

}  // namespace pagexml
