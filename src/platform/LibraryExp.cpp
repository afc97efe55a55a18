#include "platform/LibraryExp.h"

#include <dlfcn.h>

#include <cmath>

namespace {

double PublicExp(double x) {
    return std::exp(x);
}

ExpFunction Direct() {
#if defined(__GLIBC__)
    // dlvsym resolves the entry's processor-specific choice, as the wrapper's own call does.
    if (void* entry = dlvsym(RTLD_DEFAULT, "__exp_finite", "GLIBC_2.15")) {
        return reinterpret_cast<ExpFunction>(entry);
    }
#endif
    return nullptr;
}

ExpFunction Lookup() {
    const ExpFunction direct = Direct();
    return direct != nullptr ? direct : &PublicExp;
}

}  // namespace

ExpFunction LibraryExp() {
    static const ExpFunction function = Lookup();
    return function;
}

bool LibraryExpIsDirect() {
    return LibraryExp() != &PublicExp;
}
