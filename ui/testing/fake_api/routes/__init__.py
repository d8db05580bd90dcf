"""Route modules of the fake account server; each exports ROUTES."""
