// Anchors the library when a build holds no other unit yet.
