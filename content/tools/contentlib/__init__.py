"""Builds Merrowind's built-in content tree: data modules, pictures and recordings."""
