// The library's main block: empty. Loading libKNmConbp.so runs none of the module's own code;
// all work starts with the first call of a load export (UCrearPrograma).
