// Removed once this subsystem has sources of its own.
