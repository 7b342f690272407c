# XR: the desktop and simulated backends need nothing beyond the engine.
