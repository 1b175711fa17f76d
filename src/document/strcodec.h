// The program's hidden literals: base64 bit layout over a private alphabet.
#pragma once
#include <string>

void EncodeStr(const std::string& S, std::string& Result);
void DecodeStr(const std::string& S, std::string& Result);
std::string DecodeStr(const std::string& S);
