// What the About box tells of the program. The version is the shell's own (config/app_config.cpp);
// a test holds the two equal.
export const appVersion = '1.4.0';
export const authorDisplayName = 'Brimwork';
/** A web page: the opener lets only http, https, mailto and tel addresses through. */
export const authorProfileUrl = 'https://github.com/brimwork';
