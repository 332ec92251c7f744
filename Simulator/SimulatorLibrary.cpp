// Keeps the simulator library non-empty.
