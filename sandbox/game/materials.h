// The game's material table: the type character the game gives a texture name.
#pragma once

namespace sandbox {

// The material type of a texture, as the game's pfnPM_FindTextureType answers: the type of
// the listed name that the texture's name matches, ignoring case and comparing at most the
// first 12 characters; 'C' (concrete) for a name the list does not hold.
char MaterialType(const char *name);

}  // namespace sandbox
