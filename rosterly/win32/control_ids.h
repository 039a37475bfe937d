// The window's control identifiers, shared by the window and the tests that
// drive it from another process.
#pragma once

namespace rosterly::win32 {

inline constexpr int kSalvaId = 1001;
inline constexpr int kAnnullaId = 1002;
inline constexpr int kButton1Id = 1003;
inline constexpr int kButton2Id = 1004;

// Slot k's portrait, the hidden label that names its box, and the box.
constexpr int imageId(int slot)
{
    return 1100 + slot;
}
constexpr int labelId(int slot)
{
    return 1200 + slot;
}
constexpr int nameBoxId(int slot)
{
    return 1300 + slot;
}

} // namespace rosterly::win32
