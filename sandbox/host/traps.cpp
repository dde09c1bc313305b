// The traps: every slot of the engine table and the utility table handed to a plugin that the
// sandbox does not serve holds a function of the slot's own type that records the call by name
// ("[UNSUPPORTED] pfnNAME") and gives the type's empty value, so that a plugin calling one is
// named and, where an empty value will do, the server lives on.
#include <cstdint>
#include <type_traits>

#include "../sandbox.h"
#include "slotnames.h"
#include "traps.h"

namespace sandbox {

namespace {

struct EngineNames {
    static const char *Name(size_t slot) { return kEngineSlotNames[slot]; }
};
struct UtilityNames {
    static const char *Name(size_t slot) { return kMutilSlotNames[slot]; }
};

// What a trap gives back: an empty text for a text, else the type's zero.
template <typename R>
R Empty() {
    if constexpr (std::is_same_v<R, const char *> || std::is_same_v<R, char *>) {
        static char empty[1] = "";
        return empty;
    } else if constexpr (!std::is_void_v<R>) {
        return R();
    }
}

template <typename Names, size_t Slot, typename F>
struct Trap;

template <typename Names, size_t Slot, typename R, typename... A>
struct Trap<Names, Slot, R (*)(A...)> {
    static R Call(A...) {
        TheServer().Unsupported(Names::Name(Slot));
        return Empty<R>();
    }
    static R (*Fn())(A...) { return Call; }
};

template <typename Names, size_t Slot, typename R, typename... A>
struct Trap<Names, Slot, R (*)(A..., ...)> {
    static R Call(A..., ...) {
        TheServer().Unsupported(Names::Name(Slot));
        return Empty<R>();
    }
    static R (*Fn())(A..., ...) { return Call; }
};

// A slot declared without its signature (one Quorbex never calls): the trap gives 0 in the
// return register, whatever the caller expected there.
template <typename Names, size_t Slot>
struct Trap<Names, Slot, void (*)()> {
    static intptr_t Zero() {
        TheServer().Unsupported(Names::Name(Slot));
        return 0;
    }
    static void (*Fn())() { return reinterpret_cast<void (*)()>(&Zero); }
};

template <typename Names, size_t Slot, typename F>
void SetTrap(F *slot) {
    if (*slot == nullptr) *slot = Trap<Names, Slot, F>::Fn();
}

}  // namespace

void TrapUnservedSlots(enginefuncs_sdk_t *t) {
#define TRAP_ENGINE(number, member) SetTrap<EngineNames, number>(&t->member);
    ENGINE_FUNCS_SLOT_LIST(TRAP_ENGINE)
    ENGINE_FUNCS_NEWER_SLOT_LIST(TRAP_ENGINE)
#undef TRAP_ENGINE
}

void TrapUnservedSlots(mutil_funcs_sdk_t *t) {
#define TRAP_UTILITY(number, member) SetTrap<UtilityNames, number>(&t->member);
    MUTIL_FUNCS_SLOT_LIST(TRAP_UTILITY)
#undef TRAP_UTILITY
}

}  // namespace sandbox
