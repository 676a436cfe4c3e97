#include "ThreadName.h"

#include <pthread.h>

#include <string>

namespace brivel {

void setCurrentThreadName(std::string_view label) {
    // Linux keeps 15 characters: keep the end of the label, which tells most.
    std::string name(label.size() > 15 ? label.substr(label.size() - 15) : label);
    ::pthread_setname_np(::pthread_self(), name.c_str());
}

}  // namespace brivel
