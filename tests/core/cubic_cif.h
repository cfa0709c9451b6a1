#pragma once

#include <sstream>
#include <string>

// A CIF of a cubic P 1 cell of edge `a` with the given atom rows
// ("label type x y z" per line).
inline std::string cubicP1Cif(float a, const char* atoms) {
    std::ostringstream text;
    text << "data_t\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a " << a << "\n_cell_length_b " << a
         << "\n_cell_length_c " << a << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
         << "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
         << atoms;
    return text.str();
}
